# The suite loads the bridge and the stand-in core from the program folder.
add_dependencies(imcore_tests openimsdk fenk_bridge)
