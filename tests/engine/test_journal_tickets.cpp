// The journal's tickets and orders, made in one pass with shortcuts for rows that repeat the
// row before, agree with the plain rule: every non-voided row with an Order, orders told apart
// by their text form, tickets by their key within each order.
#include <gtest/gtest.h>

#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/journal/order_tickets.h"
#include "engine/journal/void_status.h"
#include "engine/run/journal_tickets.h"
#include "engine/table/date_parse.h"

namespace tallyport {
namespace {

CellValue num(int64_t v) { return CellValue::integer(v); }
CellValue real(double v) { return CellValue::real(v); }
CellValue txt(std::string_view v) { return CellValue::text(v); }
CellValue day(int d) { return CellValue::date_time(*DateTime::from_fields(2025, 3, d, 7, 30)); }

// The rule written out plainly: a text per row, one set of (order, ticket) pairs.
std::vector<JournalTicket> plain_journal_tickets(const DataTable& t, size_t& order_count) {
    struct Order {
        CellValue order, date;
        std::vector<CellValue> tickets;
        std::vector<std::string> keys;
    };
    std::vector<Order> orders;
    std::unordered_map<std::string, size_t> order_at;
    std::set<std::pair<std::string, std::string>> seen;
    for (size_t r = 0; r < t.row_count(); ++r) {
        const CellValue& order = t.at(r, "Order");
        if (order.is_empty() || is_void_status(t.at(r, "Status"))) continue;
        const auto [slot, added] = order_at.try_emplace(text_form(order), orders.size());
        if (added) orders.push_back({order, t.at(r, "Dispatch Date"), {}, {}});
        const CellValue& ticket = t.at(r, "Ticket");
        if (ticket.is_empty()) continue;
        if (seen.insert({slot->first, ticket_key(ticket)}).second) {
            orders[slot->second].tickets.push_back(ticket);
            orders[slot->second].keys.push_back(ticket_key(ticket));
        }
    }
    order_count = orders.size();
    std::vector<JournalTicket> out;
    for (const Order& o : orders) {
        if (o.tickets.empty()) continue;
        const std::string invoice = text_form(order_tickets(o.order, o.tickets).invoice_number);
        std::string date;
        if (const auto d = to_date_time(o.date)) date = text_form(CellValue::date_time(*d)).substr(0, 10);
        for (const std::string& key : o.keys) out.push_back({key, text_form(o.order), invoice, date});
    }
    return out;
}

DataTable export_of(const std::vector<std::vector<CellValue>>& rows) {
    DataTable t({"Order", "Ticket", "Status", "Dispatch Date"});
    for (const auto& row : rows) t.append_row(std::span<const CellValue>(row));
    return t;
}

void expect_same_as_plain_rule(const DataTable& t) {
    size_t plain_orders = 0;
    const std::vector<JournalTicket> plain = plain_journal_tickets(t, plain_orders);
    const JournalTicketList list = journal_ticket_list(t);
    const std::vector<JournalTicket> alone = journal_tickets(t);
    ASSERT_EQ(list.tickets.size(), plain.size());
    ASSERT_EQ(alone.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        for (const JournalTicket* got : {&list.tickets[i], &alone[i]}) {
            EXPECT_EQ(got->ticket, plain[i].ticket) << "ticket " << i;
            EXPECT_EQ(got->order, plain[i].order) << "ticket " << i;
            EXPECT_EQ(got->invoice_number, plain[i].invoice_number) << "ticket " << i;
            EXPECT_EQ(got->dispatch_date, plain[i].dispatch_date) << "ticket " << i;
        }
    }
    EXPECT_EQ(list.order_count, plain_orders);
    EXPECT_EQ(journal_order_count(t), plain_orders);
}

TEST(JournalTickets, RepeatedAndInterleavedRowsAgreeWithThePlainRule) {
    const CellValue none;
    std::vector<std::vector<CellValue>> rows = {
        // 5, 5.0 and "5" are one order by text form only where the texts agree: "5" and 5 are,
        // 5.0 ("5.0") is not.
        {num(5), num(100), txt("Complete"), day(3)},
        {num(5), num(100), txt("Complete"), day(3)},
        {txt("5"), real(100.0), txt("Complete"), day(4)},  // key 100 again, order 5 again
        {real(5.0), num(101), none, day(4)},
        {num(5), txt(" 102 "), txt("VOID"), day(3)},  // voided: neither ticket nor order
        {num(7), none, none, day(5)},                 // an order without tickets
        {num(5), txt("102"), none, day(6)},
        {real(0.0), num(1), none, none},  // 0.0 and -0.0 read differently
        {real(-0.0), num(1), none, none},
        {num(8), txt("T-1"), none, txt("2025-03-09")},
        {num(9), txt("T-1"), none, txt("3/10/2025")},  // the same ticket in another order
        {num(8), txt(" T-1"), none, none},             // the same key, blanks around it
        {num(5), num(100), none, none},                // back to an order met earlier
        {none, num(300), none, day(3)},                // no order: not in the journal
        {txt("void"), num(301), txt("void"), none},
    };
    // An order with many tickets, some of them repeated far apart.
    for (int i = 0; i < 40; ++i) rows.push_back({num(11), num(500 + i % 23), none, day(7)});
    for (int i = 0; i < 5; ++i) rows.push_back({num(11), real(500.0 + i), none, day(7)});
    expect_same_as_plain_rule(export_of(rows));
}

TEST(JournalTickets, MissingColumnsGiveWhatThePlainRuleCannot) {
    DataTable no_ticket({"Order", "Status"});
    no_ticket.append_row(std::vector<CellValue>{num(1), CellValue()});
    no_ticket.append_row(std::vector<CellValue>{num(2), txt("Void")});
    no_ticket.append_row(std::vector<CellValue>{num(3), CellValue()});
    EXPECT_TRUE(journal_tickets(no_ticket).empty());
    EXPECT_EQ(journal_order_count(no_ticket), 2u);
    EXPECT_EQ(journal_ticket_list(no_ticket).order_count, 2u);

    DataTable no_order({"Ticket"});
    no_order.append_row(std::vector<CellValue>{num(1)});
    EXPECT_TRUE(journal_tickets(no_order).empty());
    EXPECT_EQ(journal_ticket_list(no_order).order_count, 0u);
    EXPECT_EQ(journal_order_count(no_order), 0u);
}

TEST(JournalTickets, AnOrderAndTicketWithLineBreaksAreNotTakenForAnother) {
    // "A" with ticket "B\nC" and "A\nB" with ticket "C": two tickets, whatever their texts hold.
    const DataTable t = export_of(
        {{txt("A"), txt("B\nC"), CellValue(), day(3)}, {txt("A\nB"), txt("C"), CellValue(), day(3)}});
    const std::vector<JournalTicket> tickets = journal_tickets(t);
    ASSERT_EQ(tickets.size(), 2u);
    EXPECT_EQ(tickets[0].order, "A");
    EXPECT_EQ(tickets[1].order, "A\nB");
    EXPECT_EQ(tickets[1].ticket, "C");
}

}  // namespace
}  // namespace tallyport
