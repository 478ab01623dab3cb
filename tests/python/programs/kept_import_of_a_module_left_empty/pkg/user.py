from pkg import tools as _tools

NAME = "user"
