from .events import record

record("optional loaded")
present = "unused present"
