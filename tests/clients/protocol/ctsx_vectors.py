# The remote-control cipher computed from its steps with a standard Blowfish: prints, for each
# length given, the hex of the encryption of bytes (i * 7 + 3) mod 256 under MD5(password).
# Usage: ctsx_vectors.py <password> <length>...
import hashlib
import sys
import warnings

warnings.simplefilter("ignore")  # Blowfish is deprecated there, and wanted here

try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
except ImportError:
    from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish
from cryptography.hazmat.primitives.ciphers import Cipher, modes


def encrypt(key, data):
    ecb = Cipher(Blowfish(key), modes.ECB()).encryptor()
    e = lambda block: ecb.update(bytes(block))
    f = bytearray(e(b"\xff" * 8))
    out = bytearray()
    whole = len(data) // 8 * 8
    for i in range(0, whole, 8):
        c = e(bytes(p ^ x for p, x in zip(data[i:i + 8], f)))
        out += c
        f = bytearray(a ^ b for a, b in zip(c, f))
    for x in data[whole:]:
        y = x ^ e(f)[0]
        out.append(y)
        f = f[1:] + bytearray([f[7] ^ y])
    return bytes(out)


def main():
    key = hashlib.md5(sys.argv[1].encode("utf-8")).digest()
    for n in sys.argv[2:]:
        data = bytes((i * 7 + 3) % 256 for i in range(int(n)))
        print(encrypt(key, data).hex())


main()
