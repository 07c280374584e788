#!/usr/bin/env python3
"""Runs a command with its stderr on a pseudo-terminal COLS columns wide and
writes what the terminal received to stdout; exits with the command's status.

  run_in_pty.py COLS [--stdout] [--feed FIFO FILE --resize NEWCOLS] -- COMMAND...

With --stdout, the command's stdout is on the terminal too.

With --feed, FILE is written into FIFO (which the command reads) in two
halves: after the first, the terminal becomes NEWCOLS wide and the command
gets SIGWINCH; the second half goes in slowly, so that the command redraws
several times. What arrived before the resize and after it are separated by
a NUL byte.
"""
import fcntl
import os
import signal
import struct
import subprocess
import sys
import termios
import time


def set_width(fd, cols):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, cols, 0, 0))


def drain(fd, until_end):
    got = b""
    while True:
        if not until_end:
            os.set_blocking(fd, False)
        try:
            data = os.read(fd, 65536)
        except (BlockingIOError, OSError):
            break
        finally:
            os.set_blocking(fd, True)
        if not data:
            break
        got += data
    return got


def main():
    args = sys.argv[1:]
    split = args.index("--")
    options, command = args[:split], args[split + 1:]
    cols = int(options[0])
    master, slave = os.openpty()
    set_width(slave, cols)
    stdout = slave if "--stdout" in options else subprocess.DEVNULL
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stdout, stderr=slave)
    out = b""
    if "--feed" in options:
        at = options.index("--feed")
        fifo, source = options[at + 1], options[at + 2]
        new_cols = int(options[options.index("--resize") + 1])
        data = open(source, "rb").read()
        half = len(data) // 2
        with open(fifo, "wb", buffering=0) as writer:
            writer.write(data[:half])
            time.sleep(0.3)
            out += drain(master, False)
            set_width(slave, new_cols)
            child.send_signal(signal.SIGWINCH)
            time.sleep(0.1)
            out += b"\0"
            step = max(1, (len(data) - half) // 8)
            for start in range(half, len(data), step):
                writer.write(data[start:start + step])
                time.sleep(0.15)
    os.close(slave)
    out += drain(master, True)
    status = child.wait()
    sys.stdout.buffer.write(out)
    sys.exit(status if status >= 0 else 128 - status)


main()
