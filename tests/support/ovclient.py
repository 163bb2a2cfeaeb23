# A client of the trigger server's remote control, written from the protocol alone: the
# XmlMode exchange with its stream cipher (Blowfish under MD5 of the password in the
# length-keeping chaining mode) and the JSON line mode with its keyed substitution.
import hashlib
import socket
import struct
import warnings
import xml.dom.minidom

warnings.simplefilter("ignore")  # Blowfish is deprecated in newer cryptography, and wanted here
try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
except ImportError:
    from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish
from cryptography.hazmat.primitives.ciphers import Cipher, modes

ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def _cipher(password, data, encrypt):
    key = hashlib.md5(password.encode("utf-8")).digest()
    c = Cipher(Blowfish(key), modes.ECB())
    enc = c.encryptor()
    dec = c.decryptor()
    e = lambda block: enc.update(bytes(block))
    f = bytearray(e(b"\xff" * 8))
    out = bytearray()
    whole = len(data) // 8 * 8
    for i in range(0, whole, 8):
        block = data[i:i + 8]
        if encrypt:
            c_block = e(bytes(p ^ x for p, x in zip(block, f)))
            out += c_block
        else:
            c_block = block
            out += bytes(p ^ x for p, x in zip(dec.update(bytes(block)), f))
        f = bytearray(a ^ b for a, b in zip(c_block, f))
    for x in data[whole:]:
        t = e(f)[0]
        y = x ^ t
        out.append(y)
        cipher_byte = y if encrypt else x
        f = f[1:] + bytearray([f[7] ^ cipher_byte])
    return bytes(out)


def encrypt(password, data):
    return _cipher(password, data, True)


def decrypt(password, data):
    return _cipher(password, data, False)


def header(command, size, reserved=b"\0" * 8):
    return struct.pack("<ii", command, size) + reserved


def recv_exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            break
        data += chunk
    return data


def recv_all(sock):
    data = b""
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            return data
        data += chunk


def request_document(name=None, attrs=None, variables=None):
    doc = xml.dom.minidom.Document()
    root = doc.createElement("Request")
    if name is not None:
        root.setAttribute("Name", name)
    for k, v in (attrs or {}).items():
        root.setAttribute(k, v)
    if variables is not None:
        holder = doc.createElement("Variables")
        for k, v in variables.items():
            element = doc.createElement(k)
            element.appendChild(doc.createTextNode(v))
            holder.appendChild(element)
        root.appendChild(holder)
    doc.appendChild(root)
    return doc.toxml().encode("utf-8")


class Reply:
    def __init__(self, command, size, reserved, body):
        self.command, self.size, self.reserved, self.body = command, size, reserved, body
        self.document = None

    def parse(self, password):
        self.document = xml.dom.minidom.parseString(decrypt(password, self.body))
        return self.document.documentElement


def xml_exchange(port, command, body_plain=None, password="", reserved=b"\0" * 8, raw_body=None,
                 timeout=60):
    """One XmlMode exchange; answers the reply (header fields and the encrypted body)."""
    body = raw_body if raw_body is not None else (
        encrypt(password, body_plain) if body_plain is not None else b"")
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(b"XmlMode\r\n" + header(command, len(body), reserved) + body)
        head = recv_exactly(s, 16)
        if len(head) < 16:
            return None
        command_back, size = struct.unpack("<ii", head[:8])
        reply = Reply(command_back, size, head[8:], recv_exactly(s, max(size, 0)))
        reply.rest = recv_all(s)  # the server closes after its reply
        return reply


def simple_encode(text, key, decode=False):
    if not key:
        return text
    out = []
    for i, ch in enumerate(text):
        a = ALPHABET.find(ch) + 1
        if a == 0:
            out.append(ch)
            continue
        k = ALPHABET.find(key[i % len(key)]) + 1
        a = a - k if decode else a + k
        if a > 64:
            a -= 64
        if a <= 0:
            a += 64
        out.append(ALPHABET[a - 1])
    return "".join(out)


def json_line(port, text, password, encode=True, timeout=60):
    """Sends one line; answers the reply line's text (without CR LF) or None when none came."""
    line = simple_encode(text, password) if encode else text
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(line.encode("utf-8") + b"\r\n")
        data = recv_all(s)
    if not data:
        return None
    assert data.endswith(b"\r\n"), data
    return data[:-2].decode("utf-8")
