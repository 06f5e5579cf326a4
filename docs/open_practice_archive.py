#!/usr/bin/env python3
"""Writes the plain .tar.zst inside a Velmora practice archive, without Velmora.

    python3 open_practice_archive.py practice.velmora practice.tar.zst   # asks the passphrase
    tar --zstd -xf practice.tar.zst

An unencrypted archive already is a .tar.zst and is copied as it is. Needs PyNaCl (Debian:
python3-nacl) for the encrypted ones.
"""
import getpass
import struct
import sys

MAGIC = b"VELMORA-ARCHIVE\n"
HEADER = 16 + 4 + 4 + 8 + 8 + 16 + 32 + 24


def main(source, target):
    with open(source, "rb") as src, open(target, "wb") as out:
        head = src.read(len(MAGIC))
        if head[:4] == b"\x28\xb5\x2f\xfd":  # zstd: not encrypted
            out.write(head)
            out.write(src.read())
            return
        if head != MAGIC:
            sys.exit("not a Velmora practice archive")
        from nacl import bindings as b
        from nacl.hash import blake2b
        from nacl.encoding import RawEncoder

        header = head + src.read(HEADER - len(MAGIC))
        version, algorithm, ops, mem = struct.unpack_from("<IIQQ", header, 16)
        salt, check, stream = header[40:56], header[56:88], header[88:112]
        if version != 1 or algorithm != 2:
            sys.exit("written by a newer Velmora")
        if sys.stdin.isatty():
            passphrase = getpass.getpass("Passphrase: ").encode()
        else:  # piped in, for scripts
            passphrase = sys.stdin.readline().rstrip("\n").encode()
        key = b.crypto_pwhash_alg(32, passphrase, salt, ops, mem, b.crypto_pwhash_ALG_ARGON2ID13)
        if blake2b(b"velmora archive key check", digest_size=32, key=key, encoder=RawEncoder) != check:
            sys.exit("Wrong passphrase or damaged archive")
        state = b.crypto_secretstream_xchacha20poly1305_state()
        b.crypto_secretstream_xchacha20poly1305_init_pull(state, stream, key)
        ad = header  # the first chunk also authenticates the header
        while True:
            length = src.read(4)
            if len(length) != 4:
                sys.exit("the archive is cut short")
            sealed = src.read(struct.unpack("<I", length)[0])
            plain, tag = b.crypto_secretstream_xchacha20poly1305_pull(state, sealed, ad)
            ad = None
            out.write(plain)
            if tag == b.crypto_secretstream_xchacha20poly1305_TAG_FINAL:
                break
        if src.read(1):
            sys.exit("the archive has bytes after its end")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
