#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A stand-in for the community radio directory's JSON API on 127.0.0.1, for the tests.

It answers /json/stations/search (filtered, ordered and paged as the directory does),
/json/countries, /json/languages, /json/tags and /json/url/<stationuuid> from the fixtures in
radiodirectory/, and serves the stations' icons under /icons/. Every request is appended to the
log file as one JSON line (path, query, User-Agent), so a test can check what was asked.

Some names searched for make it misbehave as a server may:
  медленно      answers after two seconds
  молчание      never answers
  огромный      announces a reply of 9 MB
  бесконечный   sends more than 8 MB without announcing a length
  сломанный     sends JSON cut off in the middle
  ошибка        answers 500
  враждебный    answers the hostile fixture (wrong types, other schemes, huge icons)
and the tag "обрыв" gives the first page of the paging stations, then 500 for the next.
"""

import argparse
import json
import os
import struct
import sys
import threading
import time
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "radiodirectory")
PAGING_STATIONS = 230


def png(width, height, pixels=None):
    """A PNG of the size given; its pixels only when `pixels` is true (a huge one claims it)."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    if pixels:
        rows = b"".join(b"\x00" + bytes([200, 40, 40]) * width for _ in range(height))
    else:
        rows = b"\x00" * 64
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def load(name, base, stream):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        text = f.read()
    return json.loads(text.replace("{base}", base).replace("{stream}", stream))


def paging_stations():
    stations = []
    for n in range(1, PAGING_STATIONS + 1):
        stations.append({
            "stationuuid": "d0d0d0d0-0000-4000-8000-%012d" % n,
            "name": "Волна %03d" % n,
            "url": "http://paging.radio.test/%d" % n,
            "url_resolved": "http://paging.radio.test/%d" % n,
            "homepage": "", "favicon": "", "tags": "paging",
            "country": "Germany", "countrycode": "DE", "language": "german",
            "votes": 10000 - n, "codec": "MP3", "bitrate": 128, "hls": 0,
            "lastcheckok": 1, "clickcount": n,
        })
    return stations


class Directory:
    def __init__(self, base, stream, log):
        self.stations = load("stations.json", base, stream) + paging_stations()
        self.hostile = load("hostile.json", base, stream)
        self.lists = {name: load(name + ".json", base, stream)
                      for name in ("countries", "languages", "tags")}
        self.log = log
        self.lock = threading.Lock()

    def note(self, handler, path, query):
        entry = {"path": path, "query": query,
                 "ua": handler.headers.get("User-Agent", ""),
                 "accept": handler.headers.get("Accept", "")}
        with self.lock, open(self.log, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def search(self, query):
        def value(key):
            return query.get(key, "")

        found = []
        for station in self.stations:
            if value("name") and value("name").lower() not in station["name"].lower():
                continue
            if value("tag") and value("tag").lower() not in station["tags"].lower():
                continue
            if value("countrycode") and value("countrycode").upper() != station["countrycode"]:
                continue
            if value("language") and value("language").lower() not in station["language"]:
                continue
            if value("codec") and value("codec").lower() != station["codec"].lower():
                continue
            if value("bitrateMin") and station["bitrate"] < int(value("bitrateMin")):
                continue
            if value("hidebroken") == "true" and not station["lastcheckok"]:
                continue
            found.append(station)
        order = value("order") or "name"
        found.sort(key=lambda s: s[order] if order != "name" else s["name"].lower(),
                   reverse=value("reverse") == "true")
        offset = int(value("offset") or 0)
        limit = int(value("limit") or 100000)
        return found[offset:offset + limit]


def make_handler(directory):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def reply(self, body, status=200, kind="application/json", length=None):
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body) if length is None else length))
            self.end_headers()
            self.wfile.write(body)

        def json(self, value):
            self.reply(json.dumps(value, ensure_ascii=False).encode("utf-8"),
                       kind="application/json; charset=utf-8")

        def flood(self, total):
            piece = b'{"name": "' + b"x" * 4000 + b'"},'
            self.wfile.write(b"[")
            sent = 1
            while sent < total:
                self.wfile.write(piece)
                sent += len(piece)

        def do_GET(self):
            parts = urllib.parse.urlsplit(self.path)
            query = {k: v[0] for k, v in urllib.parse.parse_qs(parts.query,
                                                                keep_blank_values=True).items()}
            path = urllib.parse.unquote(parts.path)
            directory.note(self, path, query)
            try:
                self.route(path, query)
            except (BrokenPipeError, ConnectionResetError):
                pass

        def route(self, path, query):
            if path == "/json/stations/search":
                name = query.get("name", "")
                if name == "медленно":
                    time.sleep(2)
                    self.json([s for s in directory.stations if s["name"] == "Радио Рок"])
                elif name == "молчание":
                    time.sleep(120)
                elif name == "огромный":
                    self.send_response(200)
                    self.send_header("Content-Type", "application/json")
                    self.send_header("Content-Length", str(9 * 1024 * 1024))
                    self.end_headers()
                    self.flood(9 * 1024 * 1024)
                elif name == "бесконечный":
                    # No length: the reply ends when the connection does.
                    self.send_response(200)
                    self.send_header("Content-Type", "application/json")
                    self.send_header("Connection", "close")
                    self.end_headers()
                    self.close_connection = True
                    self.flood(9 * 1024 * 1024)
                elif name == "сломанный":
                    self.reply(b'[{"stationuuid": "e0", "name": "\xd0\x9e\xd0\xb1\xd1\x80\xd1'
                               b'\x8b\xd0\xb2", "url_resol')
                elif name == "ошибка":
                    self.reply(b'{"error": "internal"}', status=500)
                elif name == "враждебный":
                    self.json(directory.hostile)
                elif query.get("tag") == "обрыв":
                    if int(query.get("offset", "0")) > 0:
                        self.reply(b'{"error": "internal"}', status=500)
                    else:
                        self.json(directory.search(dict(query, tag="paging")))
                else:
                    self.json(directory.search(query))
            elif path in ("/json/countries", "/json/languages", "/json/tags"):
                self.json(directory.lists[path.rsplit("/", 1)[1]])
            elif path.startswith("/json/url/"):
                uuid = path[len("/json/url/"):]
                for station in directory.stations:
                    if station["stationuuid"] == uuid:
                        self.json({"ok": True, "message": "retrieved station url",
                                   "stationuuid": uuid, "name": station["name"],
                                   "url": station["url_resolved"]})
                        return
                self.json({"ok": False, "message": "station not found by uuid"})
            elif path == "/icons/small.png":
                self.reply(png(16, 16, pixels=True), kind="image/png")
            elif path == "/icons/huge.png":
                self.reply(png(50000, 50000), kind="image/png")
            elif path == "/icons/big.png":
                self.reply(png(16, 16, pixels=True) + b"\x00" * (300 * 1024), kind="image/png")
            else:
                self.reply(b'{"error": "not found"}', status=404)

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--stream", default="http://127.0.0.1:9/none.mp3")
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), None)
    server.daemon_threads = True
    base = "http://127.0.0.1:%d" % server.server_address[1]
    server.RequestHandlerClass = make_handler(Directory(base, args.stream, args.log))
    open(args.log, "w").close()
    with open(args.port_file + ".part", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(args.port_file + ".part", args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
