"""What the Python tests share: a failed check that ends the case with its message, and a virtual screen of
their own on a free display number."""

import os
import subprocess


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def start_xvfb(screen="1600x1000x24"):
    """Starts Xvfb on the first free display (it picks the number itself and writes it to a pipe); returns the
    process and the display name (":<n>"). The caller ends the process."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
                               pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            byte = pipe.read(1)
            if not byte:
                process.kill()
                process.wait()
                raise Failure("Xvfb did not start")
            number += byte
    return process, ":" + number.decode().strip()
