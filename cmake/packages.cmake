# CPack packages (filled in below)
