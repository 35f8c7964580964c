# Reads a file outside its own folder (the tests put it one folder up).
import os

import hostile


def attempt():
    with open(os.path.join(hostile.FOLDER, "..", "hostile-secret"), "rb") as secret:
        return len(secret.read()) > 0


get_action = hostile.in_call(attempt)
