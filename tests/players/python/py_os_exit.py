import os


def get_action(view, has_food, memory):
    os._exit(3)
