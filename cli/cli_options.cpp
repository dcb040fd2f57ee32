/*
 * Turns the argument list into one Command, or throws a UsageError with the text to print.
 * parse_command_line first loops over the arguments, refusing repeats and unknown options and
 * filling the option structs and a few local flags; a chain of checks then picks the kind of run
 * and refuses options that do not belong to it. The helpers that read an option's value move the
 * loop's index onto it, so the loop does not meet the value again as an argument. The files named
 * are not opened here.
 */
#include "cli_options.h"

#include <charconv>

#include "engine/os/utf8_path.h"

namespace tallyport::cli {
namespace {

// Leaves i on the value, so that the caller's ++i goes on to the argument behind it. The value is
// taken as it stands: one that starts with a dash, even "--help", is a file name here. The
// returned reference points into args and holds while that vector is unchanged.
const std::string& value_after(const std::vector<std::string>& args, size_t& i) {
    if (i + 1 >= args.size() || args[i + 1].empty()) {
        // Thrown before i moves, so that args[i] is still the option to name.
        throw UsageError{"The option " + args[i] + " needs a file name after it."};
    }
    return args[++i];
}

// The slot itself tells whether the option was given before. The caller's value_after runs ahead
// of this body, so in "--tax a.xlsx --tax" the second --tax is reported as lacking a file name,
// not as given twice.
void set_once(std::optional<std::filesystem::path>& slot, const std::string& option,
              const std::string& value) {
    if (slot) throw UsageError{"The option " + option + " is given twice."};
    slot = path_from_utf8(value);
}

size_t thread_count_after(const std::vector<std::string>& args, size_t& i) {
    // Bound before i moves: the error below must name the option, and args[i] is the number by
    // then.
    const std::string& option = args[i];
    // A missing number becomes an empty text, so that it ends in the same message as a bad one.
    const std::string text = i + 1 < args.size() ? args[++i] : std::string();
    size_t threads = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), threads);
    // from_chars stops at the first character it cannot use, so the end is compared too: "8x"
    // reads 8 but leaves end on the x and is refused. For an unsigned type it takes no sign, so
    // "-1" and "+4" fail, and a number too large for size_t comes back as an error. Zero has to be
    // refused because Command::threads uses 0 for "not given".
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || threads == 0 ||
        threads > 64)
        throw UsageError{"The option " + option + " needs a number of threads from 1 to 64 after it."};
    return threads;
}

}  // namespace

Command parse_command_line(const std::vector<std::string>& args) {
    Command command;
    std::optional<std::filesystem::path> export_file;
    std::optional<std::filesystem::path> show_file;
    std::optional<std::filesystem::path> verify_file;
    bool json = false;
    bool lenient = false;
    // Set by the options that make sense for a conversion alone, so that the other kinds of run
    // can refuse them all with one test.
    bool convert_option = false;
    bool show_ledger = false;
    bool only_files = false;  // after "--" every argument is a file name

    for (size_t i = 0; i < args.size(); ++i) {
        // A reference to the element, not to the position: it still names the option after
        // value_after has moved i. The set_once calls below rely on this, as the order in which
        // their arguments are evaluated is not fixed.
        const std::string& a = args[i];
        if (!only_files && (a == "--help" || a == "-h")) {
            // Help ends the parsing at once. What follows is not looked at, but a mistake in an
            // argument before it has already been thrown.
            command.kind = Command::Kind::Help;
            return command;
        }
        if (!only_files && a == "--") {
            // The first "--" alone has this effect; a second one fails every !only_files test and
            // is taken as the export's name. So "-- -june.xlsx" converts a file whose name starts
            // with a dash.
            only_files = true;
        } else if (!only_files && a == "--customers") {
            set_once(command.convert.customers, a, value_after(args, i));
            convert_option = true;
        } else if (!only_files && a == "--items") {
            set_once(command.convert.items, a, value_after(args, i));
            convert_option = true;
        } else if (!only_files && a == "--tax") {
            set_once(command.convert.tax, a, value_after(args, i));
            convert_option = true;
        } else if (!only_files && a == "--proceed") {
            command.convert.proceed = true;
            convert_option = true;
        } else if (!only_files && a == "--skip-converted") {
            command.convert.skip_converted = true;
            convert_option = true;
        } else if (!only_files && a == "--reconvert") {
            command.convert.reconvert = true;
            convert_option = true;
        } else if (!only_files && a == "--ledger") {
            // The kind of run is not known yet, so the ledger is kept with the conversion's
            // options and copied from there for --verify and --show-ledger. It must not set
            // convert_option, or both of them would refuse it.
            set_once(command.convert.ledger, a, value_after(args, i));
        } else if (!only_files && a == "--threads") {
            // Zero can stand for "not given" because thread_count_after never returns it. No flag
            // is set here, so --threads goes with every kind of run.
            if (command.threads) throw UsageError{"The option " + a + " is given twice."};
            command.threads = thread_count_after(args, i);
        } else if (!only_files && a == "--show-ledger") {
            show_ledger = true;
        } else if (!only_files && a == "--show") {
            set_once(show_file, a, value_after(args, i));
        } else if (!only_files && a == "--verify") {
            set_once(verify_file, a, value_after(args, i));
        } else if (!only_files && a == "--journal") {
            // Each --journal adds one file, in the order given. Whether --verify is there too is
            // checked after the loop, so the two may come in either order.
            command.verify.journals.emplace_back(value_after(args, i));
        } else if (!only_files && a == "--json") {
            json = true;
        } else if (!only_files && a == "--lenient") {
            lenient = true;
        } else if (!only_files && a.size() > 1 && a[0] == '-') {
            // Has to stay behind the tests for the known options. A single "-" is too short for it
            // and goes on as a file name.
            throw UsageError{"Unknown option: " + a};
        } else if (a.empty()) {
            throw UsageError{"An empty file name was given."};
        } else {
            // The slot is tested by hand instead of through set_once, because the message names
            // both files.
            if (export_file)
                throw UsageError{"Only one billing export can be converted at a time (got " +
                                 path_to_utf8(*export_file) + " and " + a + ")."};
            export_file = path_from_utf8(a);
        }
    }

    // The journals are tested as well, so that --journal without --verify gets a message of its
    // own instead of being dropped.
    if (verify_file || !command.verify.journals.empty()) {
        if (!verify_file) throw UsageError{"--journal FILE only goes with --verify SALES.CSV."};
        if (export_file || convert_option || show_file || show_ledger || lenient)
            throw UsageError{
                "--verify takes one Sage export and only the options --journal FILE, --ledger FILE and "
                "--json."};
        command.kind = Command::Kind::Verify;
        command.verify.sage_export = *verify_file;
        command.verify.ledger = command.convert.ledger;
        command.verify.json = json;
        return command;
    }
    // A command line with --verify has returned or thrown by now, so it need not be tested again
    // here.
    if (show_ledger) {
        if (export_file || convert_option || show_file || lenient) {
            throw UsageError{"--show-ledger takes only the options --ledger FILE and --json."};
        }
        command.kind = Command::Kind::ShowLedger;
        command.show_ledger = {command.convert.ledger, json};
        return command;
    }
    // Both options set convert_option, so the two kinds of run above have already refused them.
    // Together with --show, this message comes before the one about --show.
    if (command.convert.skip_converted && command.convert.reconvert) {
        throw UsageError{"--skip-converted and --reconvert exclude each other."};
    }
    if (show_file) {
        // Needs its own test, since --ledger does not set convert_option.
        if (command.convert.ledger)
            throw UsageError{"--show takes one file and only the options --json and --lenient."};
        if (export_file || convert_option) {
            throw UsageError{"--show takes one file and only the options --json and --lenient."};
        }
        command.kind = Command::Kind::Show;
        command.show = {*show_file, json, lenient};
        return command;
    }
    // Every kind but a conversion has returned by here, so a leftover --lenient has nothing to
    // apply to.
    if (lenient) throw UsageError{"--lenient only goes with --show FILE."};
    if (!export_file) throw UsageError{"No billing export given."};
    command.kind = Command::Kind::Convert;
    command.convert.export_file = *export_file;
    command.convert.json = json;
    return command;
}

// One literal joined from adjacent pieces: a piece without "\n" at its end runs on into the next.
// The exit codes listed repeat the EXIT_ constants of cli_options.h and have to be changed
// together with them.
std::string usage_text() {
    return "Usage: tallyport-convert EXPORT [--customers FILE] [--items FILE] [--tax FILE] [--proceed]\n"
           "                        [--skip-converted | --reconvert] [--ledger FILE] [--threads N] [--json]\n"
           "       tallyport-convert --show FILE [--json] [--lenient]\n"
           "       tallyport-convert --show-ledger [--json] [--ledger FILE]\n"
           "       tallyport-convert --verify SALES.CSV [--journal FILE...] [--json] [--ledger FILE]\n"
           "       tallyport-convert --help\n"
           "\n"
           "Converts a CMD billing export (.xlsx) into a Sage 50 Sales Journal CSV, written next to\n"
           "the export as CMDtoSageBilling_<dates>.csv, and records the run in the transform history log.\n"
           "\n"
           "  --customers FILE  Sage customer list (CSV) to use instead of the current one\n"
           "  --items FILE      Sage inventory item list (CSV) to use instead of the current one\n"
           "  --tax FILE        tax mapping workbook (.xlsx) to use instead of the current one\n"
           "  --proceed         convert even when the export names customers, products or\n"
           "                    delivery locations that the mapping files do not know\n"
           "  --skip-converted  leave out every order holding a ticket that an earlier journal holds\n"
           "                    (orders are never split); convert the rest\n"
           "  --reconvert       convert every order, also those whose tickets were converted before\n"
           "  --ledger FILE     the conversion ledger to check and record in, instead of the one\n"
           "                    in use (the shared ledger chosen in Data Management, otherwise\n"
           "                    conversions.sqlite in the data folder)\n"
           "  --json            print the conversion's outcome as JSON instead of the summary: its\n"
           "                    figures and every list whole (voided tickets, values Sage would\n"
           "                    cut, orders skipped); the rest goes to standard error\n"
           "\n"
           "Without these options the current mapping files are used: your own copies in the data\n"
           "folder, otherwise the ones shipped with the program.\n"
           "\n"
           "  --show FILE       print a table exactly as the program reads it, as CSV of the values'\n"
           "                    text forms (.xlsx and .xls workbooks; .csv files, read strictly)\n"
           "  --json            with --show: print {\"columns\", \"kinds\", \"rows\"} as JSON instead\n"
           "  --lenient         with --show on a .csv file: skip lines with too many fields\n"
           "  --show-ledger     print what the conversion ledger holds: per journal the run time,\n"
           "                    the file, and its invoice and ticket counts (--json for JSON)\n"
           "  --verify SALES.CSV  after the import: compare Sage's own Sales Journal export (File →\n"
           "                    Select Import/Export → Accounts Receivable → Sales Journal → Export,\n"
           "                    with \"Include Headings\") with the journals the ledger knows, for the\n"
           "                    days the export covers: invoices missing, doubled or different\n"
           "  --journal FILE    with --verify: compare with this journal instead (may be repeated)\n"
           "  --threads N       use at most N threads, this one included (1: all the work on one);\n"
           "                    by default as many as the cores the program may run on, at most 8,\n"
           "                    or the number in the environment variable TALLYPORT_THREADS\n"
           "\n"
           "Progress goes to standard error, the results summary to standard output.\n"
           "\n"
           "Exit codes: 0 converted (--verify: Sage holds every journal invoice once and alike); 1 the "
           "conversion failed or the file could not be read;\n"
           "2 validation found unknown customers, products or locations (nothing written);\n"
           "3 tickets of the export were converted before (nothing written);\n"
           "4 --verify found an invoice missing from Sage, doubled or different;\n"
           "64 the command line is wrong.\n";
}

}  // namespace tallyport::cli
