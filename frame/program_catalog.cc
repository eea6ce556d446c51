// Placeholder until the program catalog lands.
