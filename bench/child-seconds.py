#!/usr/bin/env python3
"""Runs a command and prints its wall and processor seconds (user + system, its threads and the
children it waited for) as "wall/cpu". The processor time is the child's own from wait4: the
interpreter's count of its children holds a tenth of a second more than they used."""
import os
import subprocess
import sys
import time

start = time.perf_counter()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
_, status, used = os.wait4(child.pid, 0)
wall = time.perf_counter() - start
if status != 0:
    sys.exit(f"{sys.argv[1]} failed")
print(f"{wall:.3f}/{used.ru_utime + used.ru_stime:.3f}")
