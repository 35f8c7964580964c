def get_action(view, has_food, memory):
    return len(bytearray(1 << 40))
