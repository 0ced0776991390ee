// A private scratch folder for one fuzzing process, removed at exit.
#pragma once

#include <filesystem>

// The folder (made on first use).
const std::filesystem::path& Fuzz_dir();
// Empties the folder, keeping it.
void Fuzz_dir_clear();
