#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The baseline of the mail listing benchmark: the same POP3 commands over a socket with Python's
# poplib (CAPA and STLS when an authority is given, then USER, PASS, STAT, LIST, TOP n 0 for
# every message, QUIT), timed from the connection to the last header. Prints the seconds taken.
#   pop3_listing.py HOST PORT USER PASSWORD [CA_FILE]
import poplib
import ssl
import sys
import time

host, port, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
context = ssl.create_default_context(cafile=sys.argv[5]) if len(sys.argv) > 5 else None
start = time.perf_counter()
# A server that stops answering ends the run instead of holding it.
pop = poplib.POP3(host, port, timeout=60)
if context:
    pop.stls(context)
pop.user(user)
pop.pass_(password)
count, _ = pop.stat()
pop.list()
for n in range(1, count + 1):
    pop.top(n, 0)
pop.quit()
print(time.perf_counter() - start)
