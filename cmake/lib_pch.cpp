// Carries the precompiled standard headers that the libraries of the
// sanitizer builds reuse; it defines nothing.
