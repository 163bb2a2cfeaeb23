# of_add_folder_library(NAME FOLDER [DEPS ...])
# One static library per source folder: every .cpp/.h directly in FOLDER, so adding a unit
# needs no edit here.
function(of_add_folder_library name folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    target_link_libraries(of_all INTERFACE ${name})
endfunction()
