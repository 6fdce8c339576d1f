/* Carries the precompiled C headers of the libraries' few C sources; it
 * defines nothing. */
