// Links one library whole with only what it declares; see of_add_folder_library.
int main() {
    return 0;
}
