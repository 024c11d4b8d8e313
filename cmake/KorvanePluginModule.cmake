# What a plug-in module of the host needs, wherever it is built: inside this project
# (korvane_plugin) and against the installed package (korvane_add_plugin). This file is
# installed with the package, so both share it.
#
# korvane_plugin_module_properties(target): TARGET is a MODULE library. It becomes NAME.so,
# without the "lib" prefix, as the host loads it by that name. Its functions stay visible,
# whatever the project's default visibility, so that the host finds ads_init_callback and the
# other exports (and a plug-in's commands by their function names). The ads_* functions stay
# undefined in the module: the host resolves them when it loads the plug-in, so a plug-in must
# not be linked with -Wl,-z,defs or --no-undefined.
function(korvane_plugin_module_properties target)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    C_VISIBILITY_PRESET default
    CXX_VISIBILITY_PRESET default)
endfunction()
