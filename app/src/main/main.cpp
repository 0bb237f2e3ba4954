#include "main/startup.hpp"

int main() { ferroglen::start(); }
