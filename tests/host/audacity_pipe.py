#!/usr/bin/env python3
"""Talks to Audacity through mod-script-pipe: writes one scripting command a line to the pipe
Audacity reads and reads its answer, which ends with a "BatchCommand finished: OK|Failed!" line
and an empty line. Every wait is bounded, so a host that stops answering fails the test instead
of hanging it.

As a program: audacity_pipe.py SECONDS COMMAND... sends each command in turn, prints the answers,
and exits 1 at the first command that fails or is not answered in time."""
import os
import select
import signal
import sys
import time


class Pipe:
    def __init__(self, seconds=30, pid=None):
        uid = os.getuid()
        self.to_path = f"/tmp/audacity_script_pipe.to.{uid}"
        self.from_path = f"/tmp/audacity_script_pipe.from.{uid}"
        deadline = time.monotonic() + seconds
        while not (os.path.exists(self.to_path) and os.path.exists(self.from_path)):
            if time.monotonic() > deadline:
                raise TimeoutError("Audacity's scripting pipes did not appear")
            time.sleep(0.1)
        # Audacity makes its pipes anew at start, so a blocking open could wait forever on the
        # pipe a previous run left: a non-blocking open fails until Audacity reads the current
        # one. Its answers' pipe follows once it has a writer; an alarm bounds that wait.
        # Audacity 3.2.4's pipe thread can also sit in open() on a pipe file that has been made anew
        # since (a FIFO no longer at the path, which no writer can reach); stopping and continuing
        # Audacity (pid) restarts that open, on the file now there.
        kick = time.monotonic() + 3
        while True:
            try:
                self.to_fd = os.open(self.to_path, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise TimeoutError("Audacity does not read its scripting pipe")
                if pid and time.monotonic() > kick:
                    os.kill(pid, signal.SIGSTOP)
                    os.kill(pid, signal.SIGCONT)
                    kick = time.monotonic() + 3
                time.sleep(0.1)
        os.set_blocking(self.to_fd, True)
        signal.signal(signal.SIGALRM, self._timeout)
        signal.alarm(max(1, int(deadline - time.monotonic())))
        try:
            self.from_fd = os.open(self.from_path, os.O_RDONLY)
        finally:
            signal.alarm(0)
        self.buffer = b""

    @staticmethod
    def _timeout(*_):
        raise TimeoutError("Audacity does not open its scripting pipes")

    def send(self, command, seconds=60):
        """Returns (ok, answer) for one command."""
        os.write(self.to_fd, (command + "\n").encode("utf-8"))
        deadline = time.monotonic() + seconds
        while True:
            text = self.buffer.decode("utf-8", "replace")
            end = text.find("\n\n")
            lines = text[:end].split("\n") if end >= 0 else []
            if end >= 0 and lines and lines[-1].startswith("BatchCommand finished:"):
                self.buffer = self.buffer[len(text[:end + 2].encode("utf-8")):]
                return lines[-1].endswith("OK"), "\n".join(lines[:-1])
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"Audacity did not answer {command!r} within {seconds} s")
            ready, _, _ = select.select([self.from_fd], [], [], min(left, 0.5))
            if ready:
                chunk = os.read(self.from_fd, 65536)
                if chunk:
                    self.buffer += chunk
                else:
                    time.sleep(0.05)


if __name__ == "__main__":
    seconds = float(sys.argv[1])
    pipe = Pipe(seconds)
    for command in sys.argv[2:]:
        ok, answer = pipe.send(command, seconds)
        print(answer)
        if not ok:
            print(f"audacity_pipe.py: {command!r} failed", file=sys.stderr)
            sys.exit(1)
