"""The simulated Korvex receiver: Telnet shell, FTP and HTTP on one loopback address."""
