class Field:
    def __set_name__(self, owner, name):
        self.name = name
        owner.fields.append(name)

    def __get__(self, instance, owner=None):
        return f"<{self.name}>"


class Record:
    fields = []
    title = Field()
    body = Field()


def unused():
    return "unused"
