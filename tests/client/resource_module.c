/* A module that carries nothing but its resources. */
int ov_resource_module_marker;
