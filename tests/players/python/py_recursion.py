def deeper(depth):
    return deeper(depth + 1)


def get_action(view, has_food, memory):
    return deeper(0)
