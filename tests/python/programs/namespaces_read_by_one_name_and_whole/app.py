from pkg import flags, listed_by_dir, listed_by_vars

print(flags.HAS_HELPER, flags.HAS_NO_OTHER, flags.LOOKUP(), flags.DIRECT())
print(listed_by_vars.NAMES, listed_by_dir.NAMES)
