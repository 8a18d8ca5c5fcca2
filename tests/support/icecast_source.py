#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""An icecast source client for the tests: sends an MP3 file to a mount, over and over, at the
file's bit rate, announcing the station's name and bit rate as source clients do."""
import base64
import socket
import sys
import time


def main():
    host, port, mount, password, name, bitrate, path = sys.argv[1:8]
    port = int(port)
    bitrate = int(bitrate)
    with open(path, "rb") as f:
        data = f.read()
    auth = base64.b64encode(f"source:{password}".encode()).decode()
    head = (f"PUT {mount} HTTP/1.1\r\nHost: {host}:{port}\r\n"
            f"Authorization: Basic {auth}\r\nContent-Type: audio/mpeg\r\n"
            f"ice-name: {name}\r\nice-bitrate: {bitrate}\r\n"
            f"ice-audio-info: bitrate={bitrate}\r\nice-public: 0\r\n"
            "Expect: 100-continue\r\n\r\n")
    sock = socket.create_connection((host, port))
    sock.sendall(head.encode("utf-8"))
    reply = sock.recv(4096)
    if b" 100 " not in reply and b" 200 " not in reply:
        sys.exit("icecast refused the source: " + reply.decode("latin-1"))
    step = bitrate * 1000 // 8 // 20  # a twentieth of a second
    start = time.monotonic()
    sent = 0
    offset = 0
    while True:
        chunk = data[offset:offset + step]
        if len(chunk) < step:
            chunk += data[:step - len(chunk)]
        offset = (offset + step) % len(data)
        sock.sendall(chunk)
        sent += len(chunk)
        # Keeps to the bit rate, as a live source would.
        ahead = sent / (bitrate * 1000 / 8) - (time.monotonic() - start)
        if ahead > 0:
            time.sleep(ahead)


if __name__ == "__main__":
    main()
