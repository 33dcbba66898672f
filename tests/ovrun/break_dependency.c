/* A DLL that needs_dependency.dll imports, and a module without the client entry point. */
__declspec(dllexport) int BreakDependencyValue(void) { return 42; }
