from pkg import event

AliasedEvents = event.Events


class DDLEvents(event.Events):
    def before_create(self):
        return "before create"

    def after_drop(self):
        return "after drop"


class MoreEvents(AliasedEvents):
    def on_alias(self):
        return "on alias"


def unused():
    return "unused"
