#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The baseline of the mail listing benchmark: the same POP3 commands over a socket with Python's
# poplib (USER, PASS, STAT, LIST, then TOP n 0 for every message, QUIT), timed from the
# connection to the last header. Prints the seconds taken.
import poplib
import sys
import time

host, port, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
start = time.perf_counter()
pop = poplib.POP3(host, port)
pop.user(user)
pop.pass_(password)
count, _ = pop.stat()
pop.list()
for n in range(1, count + 1):
    pop.top(n, 0)
pop.quit()
print(time.perf_counter() - start)
