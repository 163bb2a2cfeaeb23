# The remote-control cipher computed from its steps with a standard Blowfish: prints, for each
# length given, the hex of the encryption of bytes (i * 7 + 3) mod 256 under MD5(password).
# Usage: ctsx_vectors.py <password> <length>...
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import ovclient  # noqa: E402

for n in sys.argv[2:]:
    data = bytes((i * 7 + 3) % 256 for i in range(int(n)))
    print(ovclient.encrypt(sys.argv[1], data).hex())
