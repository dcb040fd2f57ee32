#include "engine/run/journal_tickets.h"

#include <bit>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "engine/journal/order_tickets.h"
#include "engine/journal/void_status.h"
#include "engine/table/date_parse.h"
#include "engine/table/number_text.h"
#include "engine/table/text_utils.h"

namespace tallyport {
namespace {

// The journal's orders of an export: its non-voided rows with an Order, told apart by the
// Order's text form. An order's rows mostly follow one another, so a row whose Order cell is the
// one looked up last needs no text made and no look-up.
class JournalOrders {
public:
    explicit JournalOrders(const DataTable& export_rows)
        : rows_(export_rows),
          order_col_(export_rows.find_column("Order")),
          status_col_(export_rows.find_column("Status")) {
        slot_of_text_.reserve(export_rows.row_count() / 4);
    }

    bool has_orders() const { return order_col_ != nullptr; }
    const CellValue& order_cell(size_t r) const { return rows_.at(r, *order_col_); }

    // The order of row `r` by number in order of first appearance, or NOT_IN_JOURNAL. `added`
    // says whether the order is new.
    static constexpr size_t NOT_IN_JOURNAL = SIZE_MAX;
    size_t order_of(size_t r, bool& added) {
        added = false;
        const CellValue& order = rows_.at(r, *order_col_);
        if (order.is_empty()) return NOT_IN_JOURNAL;
        if (status_col_ && is_void_status(rows_.at(r, *status_col_))) return NOT_IN_JOURNAL;
        if (last_ && identical_cells(*last_, order)) return last_slot_;
        const auto [slot, is_new] = slot_of_text_.try_emplace(text_form(order), slot_of_text_.size());
        added = is_new;
        last_ = &order;
        last_slot_ = slot->second;
        last_text_ = &slot->first;
        return last_slot_;
    }
    size_t count() const { return slot_of_text_.size(); }
    // The text form of the order looked up last; it lives as long as this.
    const std::string& last_text() const { return *last_text_; }

private:
    const DataTable& rows_;
    const size_t* order_col_;
    const size_t* status_col_;
    std::unordered_map<std::string, size_t> slot_of_text_;
    const CellValue* last_ = nullptr;
    size_t last_slot_ = 0;
    const std::string* last_text_ = nullptr;
};

constexpr size_t NONE = SIZE_MAX;

struct OrderRows {
    CellValue order;
    const std::string* text = nullptr;  // the Order's text form, kept by JournalOrders
    CellValue first_dispatch_date;
    size_t first_ticket = NONE;  // into the ticket list, each linked to the order's next
    size_t last_ticket = NONE;
    size_t ticket_count = 0;
    // The keys of its tickets once there are many, so that a new one is not compared with all.
    std::unique_ptr<std::unordered_set<std::string>> key_set;
};

struct TicketEntry {
    const CellValue* cell;
    std::string key;
    size_t next = NONE;  // the order's next ticket
};

// The tickets of every order in one list, each order's distinct by key in order of first
// appearance.
class OrderTicketList {
public:
    explicit OrderTicketList(size_t expected) { entries_.reserve(expected); }

    void add(OrderRows& order, const CellValue& ticket) {
        constexpr size_t FEW = 16;
        std::string key = ticket_key(ticket);
        if (order.key_set) {
            if (!order.key_set->insert(key).second) return;
        } else {
            for (size_t e = order.first_ticket; e != NONE; e = entries_[e].next)
                if (entries_[e].key == key) return;
            if (order.ticket_count == FEW) {
                order.key_set = std::make_unique<std::unordered_set<std::string>>();
                for (size_t e = order.first_ticket; e != NONE; e = entries_[e].next)
                    order.key_set->insert(entries_[e].key);
                order.key_set->insert(key);
            }
        }
        const size_t at = entries_.size();
        entries_.push_back({&ticket, std::move(key)});
        (order.last_ticket == NONE ? order.first_ticket : entries_[order.last_ticket].next) = at;
        order.last_ticket = at;
        ++order.ticket_count;
    }
    size_t size() const { return entries_.size(); }
    TicketEntry& at(size_t e) { return entries_[e]; }

private:
    std::vector<TicketEntry> entries_;
};

// The order's first dispatch date as 2025-03-03; the day's text is made once for a run of
// orders on the same day.
class IsoDates {
public:
    const std::string& of(const CellValue& value) {
        const auto date = to_date_time(value);
        if (!date) return none_;
        constexpr int64_t DAY = 86400LL * 1000000LL;
        const int64_t day = date->micros / DAY - (date->micros % DAY < 0 ? 1 : 0);
        if (day != day_ || text_.empty()) {
            const auto f = date->fields();
            char text[16];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", f.year, f.month, f.day);
            text_ = text;
            day_ = day;
        }
        return text_;
    }

private:
    const std::string none_;
    std::string text_;
    int64_t day_ = 0;
};

}  // namespace

std::string ticket_key(const CellValue& ticket) {
    if (ticket.is_integer()) return std::to_string(ticket.as_integer());
    if (ticket.is_number()) {
        if (const auto whole = to_whole_number(ticket)) return std::to_string(*whole);
    }
    return trim(text_form(ticket));
}

JournalTicketList journal_ticket_list(const DataTable& export_rows) {
    JournalTicketList list;
    JournalOrders journal_orders(export_rows);
    if (!journal_orders.has_orders()) return list;
    const size_t* ticket_col = export_rows.find_column("Ticket");
    const size_t* date_col = export_rows.find_column("Dispatch Date");

    std::vector<OrderRows> orders;
    orders.reserve(export_rows.row_count() / 4);
    OrderTicketList tickets(ticket_col ? export_rows.row_count() / 2 : 0);
    // A ticket's rows mostly follow one another too: the same cell in the same order adds nothing.
    const CellValue* last_ticket = nullptr;
    size_t last_ticket_order = NONE;
    for (size_t r = 0; r < export_rows.row_count(); ++r) {
        bool added = false;
        const size_t slot = journal_orders.order_of(r, added);
        if (slot == JournalOrders::NOT_IN_JOURNAL) continue;
        if (added) {
            OrderRows& o = orders.emplace_back();
            o.order = journal_orders.order_cell(r);
            o.text = &journal_orders.last_text();
            if (date_col) o.first_dispatch_date = export_rows.at(r, *date_col);
        }
        if (!ticket_col) continue;
        const CellValue& ticket = export_rows.at(r, *ticket_col);
        if (ticket.is_empty()) continue;
        if (last_ticket && slot == last_ticket_order && identical_cells(*last_ticket, ticket)) continue;
        last_ticket = &ticket;
        last_ticket_order = slot;
        tickets.add(orders[slot], ticket);
    }
    list.order_count = orders.size();

    list.tickets.reserve(tickets.size());
    IsoDates dates;
    std::vector<CellValue> cells;
    for (const OrderRows& o : orders) {
        if (o.first_ticket == NONE) continue;
        cells.clear();
        for (size_t e = o.first_ticket; e != NONE; e = tickets.at(e).next)
            cells.push_back(*tickets.at(e).cell);
        const std::string invoice = text_form(order_invoice_number(o.order, cells));
        const std::string& date = dates.of(o.first_dispatch_date);
        for (size_t e = o.first_ticket; e != NONE; e = tickets.at(e).next)
            list.tickets.push_back({std::move(tickets.at(e).key), *o.text, invoice, date});
    }
    return list;
}

std::vector<JournalTicket> journal_tickets(const DataTable& export_rows) {
    return journal_ticket_list(export_rows).tickets;
}

size_t journal_order_count(const DataTable& export_rows) {
    JournalOrders orders(export_rows);
    if (!orders.has_orders()) return 0;
    bool added = false;
    for (size_t r = 0; r < export_rows.row_count(); ++r) orders.order_of(r, added);
    return orders.count();
}

DataTable without_orders(const DataTable& export_rows, const std::vector<SkippedOrder>& orders) {
    const size_t* order_col = export_rows.find_column("Order");
    if (orders.empty() || !order_col) return export_rows;
    std::unordered_set<std::string> skipped;
    for (const SkippedOrder& o : orders) skipped.insert(o.order);
    DataTable kept = DataTable::with_columns_of(export_rows);
    for (size_t r = 0; r < export_rows.row_count(); ++r) {
        const CellValue& order = export_rows.at(r, *order_col);
        if (order.is_empty() || !skipped.count(text_form(order))) kept.append_row_of(export_rows, r);
    }
    return kept;
}

size_t skipped_ticket_count(const std::vector<SkippedOrder>& orders) {
    size_t count = 0;
    for (const SkippedOrder& o : orders) count += o.tickets.size();
    return count;
}

}  // namespace tallyport
