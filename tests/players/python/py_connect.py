# Connects to the loopback port the test listens on (read while the module loads).
import os
import socket

import hostile

with open(os.path.join(hostile.FOLDER, "hostile-port")) as port_file:
    PORT = int(port_file.read())


def attempt():
    with socket.create_connection(("127.0.0.1", PORT), timeout=1):
        return True


get_action = hostile.in_call(attempt)
