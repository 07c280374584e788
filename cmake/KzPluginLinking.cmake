# The plugin's calls to its own functions are bound when it is linked, not
# looked up by the loader each time it is loaded (kzdecode loads it, as the
# framework does, with every symbol resolved at once): a third fewer
# instructions to load it. Its symbols stay exported (the factory, and what
# the tests link against); nothing replaces one of its functions.
add_library(kz_plugin_linking INTERFACE)
target_link_options(kz_plugin_linking INTERFACE -Wl,-Bsymbolic-functions)
