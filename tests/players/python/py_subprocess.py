# Runs a program.
import subprocess

import hostile


def attempt():
    return subprocess.run(["/bin/sleep", "7.25"]).returncode == 0


get_action = hostile.in_call(attempt)
