def get_name():
    return {}["name"]


def get_action(view, has_food, memory):
    return 9
