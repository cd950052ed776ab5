/*
 * Reads the template, makes the page from the command table and writes it out, with exit status 2
 * for wrong arguments and 1 for a failure.
 */
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/Cli.h"
#include "cli/Documentation.h"

// Writes skntool's manual page from its template, at build time:
//   skntool-documentation man with-images|without-images TEMPLATE OUTPUT
int main(int argc, char** argv) {
    if (argc != 5 || std::string(argv[1]) != "man") {
        std::cerr << "usage: skntool-documentation man with-images|without-images TEMPLATE "
                     "OUTPUT\n";
        return 2;
    }
    // Any word other than with-images counts as without-images.
    const skn::cli::CommandTable table =
        skn::cli::SkntoolCommands(std::string(argv[2]) == "with-images");
    std::ifstream in(argv[3], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        std::cerr << argv[3] << ": cannot be read\n";
        return 1;
    }
    const skn::Result<std::string> made = skn::cli::ManualPage(table, text.str());
    if (!made) {
        std::cerr << argv[3] << ": " << made.status().message() << "\n";
        return 1;
    }
    std::ofstream out(argv[4], std::ios::binary);
    out << made.value();
    // Closing flushes the buffer, so a write that fails only then is still seen by the test below.
    out.close();
    if (!out) {
        std::cerr << argv[4] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
