// tallyport-convert: the conversion without a window, and a look at how a file reads.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli_options.h"
#include "convert_command.h"
#include "engine/os/console_output.h"
#include "engine/os/executor.h"
#include "engine/os/program_arguments.h"
#include "ledger_listing.h"
#include "show_table.h"
#include "verify_command.h"

using namespace tallyport::cli;

namespace {

// The table is read completely before anything is written, so a file that cannot be read leaves
// standard output empty and gives just the error and the exit code.
int run_show_command(const ShowOptions& options) {
    try {
        const tallyport::DataTable table = read_table_to_show(options);
        if (options.json)
            write_table_as_json(table, std::cout);
        else
            write_table_as_csv(table, std::cout);
        std::cout.flush();
        return EXIT_RUN_OK;
    } catch (const std::exception& e) {
        std::cerr << "ERROR: " << e.what() << "\n";
        return EXIT_RUN_FAILED;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before the parsing, because the help text and the usage errors are printed too.
    tallyport::write_consoles_in_unicode();
    try {
        const Command command = parse_command_line(tallyport::program_arguments(argc, argv));
        // Zero means that --threads was not given and leaves the executor's own choice alone. The
        // limit is set before the command starts its work.
        if (command.threads) tallyport::set_executor_threads(command.threads);
        switch (command.kind) {
            case Command::Kind::Help:
                std::cout << usage_text();
                return EXIT_RUN_OK;
            case Command::Kind::Show:
                return run_show_command(command.show);
            case Command::Kind::ShowLedger:
                return run_show_ledger(command.show_ledger, std::cout, std::cerr);
            case Command::Kind::Verify:
                return run_verify_command(command.verify, std::cout, std::cerr);
            case Command::Kind::Convert:
                return run_convert_command(command.convert, std::cout, std::cerr);
        }
    } catch (const UsageError& e) {
        // UsageError does not derive from std::exception, so the handler below would not catch it;
        // it also has its own exit code.
        std::cerr << "tallyport-convert: " << e.message << "\n"
                  << "Run tallyport-convert --help for the options.\n";
        return EXIT_USAGE;
    } catch (const std::exception& e) {
        std::cerr << "ERROR: " << e.what() << "\n";
        return EXIT_RUN_FAILED;
    }
    // Every kind returns inside the switch; this is reached just for a value outside the enum.
    return EXIT_RUN_FAILED;
}
