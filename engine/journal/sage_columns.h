#pragma once
// The 64 columns of the Sage 50 Sales Journal import, in file order, and one journal row.
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table/cell_value.h"

namespace tallyport {

inline constexpr size_t SAGE_COLUMN_COUNT = 64;

inline constexpr std::array<std::string_view, SAGE_COLUMN_COUNT> SAGE_COLUMNS = {
    "Customer ID",
    "Invoice/CM #",
    "Apply to Invoice Number",
    "Credit Memo",
    "Progress Billing Invoice",
    "Date",
    "Ship By",
    "Quote",
    "Quote #",
    "Quote Good Thru Date",
    "Drop Ship",
    "Ship to Name",
    "Ship to Address-Line One",
    "Ship to Address-Line Two",
    "Ship to City",
    "Ship to State",
    "Ship to Zipcode",
    "Ship to Country",
    "Customer PO",
    "Ship Via",
    "Ship Date",
    "Date Due",
    "Discount Amount",
    "Discount Date",
    "Displayed Terms",
    "Sales Representative ID",
    "Accounts Receivable Account",
    "Sales Tax ID",
    "Invoice Note",
    "Note Prints After Line Items",
    "Statement Note",
    "Stmt Note Prints Before Ref",
    "Internal Note",
    "Beginning Balance Transaction",
    "Number of Distributions",
    "Invoice/CM Distribution",
    "Apply to Invoice Distribution",
    "Apply To Sales Order",
    "Apply to Proposal",
    "Quantity",
    "SO/Proposal Number",
    "Item ID",
    "Serial Number",
    "SO/Proposal Distribution",
    "Description",
    "G/L Account",
    "Unit Price",
    "Tax Type",
    "UPC / SKU",
    "Weight",
    "Amount",
    "U/M ID",
    "U/M No. of Stocking Units",
    "Stocking Quantity",
    "Stocking Unit Price",
    "Job ID",
    "Sales Tax Agency ID",
    "Transaction Period",
    "Transaction Number",
    "Return Authorization",
    "Voided by Transaction",
    "Retainage Percent",
    "Recur Number",
    "Recur Frequency",
};

// The position of a journal column, resolved while compiling: a misspelt name does not build.
consteval size_t sage_column(std::string_view name) {
    for (size_t i = 0; i < SAGE_COLUMNS.size(); ++i)
        if (SAGE_COLUMNS[i] == name) return i;
    throw std::logic_error("not a Sales Journal column");
}

// One row of the journal: one value per name of SAGE_COLUMNS, in that order.
using JournalRow = std::vector<CellValue>;

// The column names as a table wants them.
std::vector<std::string> sage_column_names();

}  // namespace tallyport
