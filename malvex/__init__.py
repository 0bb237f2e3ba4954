"""Malvex: the Ferroglen OS API server, served by uvicorn as malvex.server:app."""

NAME = "Ferroglen OS"
VERSION = "0.1.0"
