// Carries the precompiled test-framework headers that the test programs
// reuse; it defines nothing.
