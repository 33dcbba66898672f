/* A client module made of libovclient.a alone: the runtime's entry point and default callbacks. */
int ov_client_minimal_marker;
