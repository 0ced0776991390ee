// Event tracking: events found and created by event number and stream in
// the unit's ring, header fields of both EH layouts, packet sequence check, removal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "channel_samples.h"
#include "channel_file.h"
#include "channel_tracker.h"
#include "event_tracker.h"
#include "packet_layout.h"
#include "records.h"
#include "sac_reader.h"
#include "sac_writer.h"
#include "tracking_fixture.h"
#include "unit_registry.h"

using namespace pk;

namespace {

// Checks how Evt_find looks up or creates events in the ring of one unit, and how Evt_remove takes
// them out again. The fixture registers the unit once; its helpers build packets for that unit,
// pass them to Evt_find and hand back the event. The tests then read the ring links, header
// fields, bad marks, the unit's log and the channels' SAC files. The parameterized classes run the
// same fixture over tables of sequence, station and position cases. unit_ is shared by all
// helpers, so a test that resets the registry has to look the unit up again before sending
// packets.
class EventTrackerTest : public trk::TrackingTest {
protected:
    void SetUp() override {
        TrackingTest::SetUp();
        // The SC packet goes to Unit_find only, so its event number 1 opens no event and the ring
        // is still empty when a test starts.
        unit_ = Unit_find(pb::make_packet("SC", header("SC", 1, 1)).data());
    }

    // The unit number must stay the one SetUp registered, as it also names the log read by
    // unit_log(). Stream, channel and time keep the pb::Header defaults unless the caller sets
    // them afterwards.
    static pb::Header header(const char* type, int event, int seq) {
        pb::Header h;
        h.type = type;
        h.unit = 0x9F12;
        h.event = event;
        h.seq = seq;
        return h;
    }
    EVTLST_T* packet(const char* type, int event, int seq) {
        return Evt_find(unit_, pb::make_packet(type, header(type, event, seq)).data());
    }
    std::string unit_log() {
        // The log stays open and buffered during the test; without the flush the last lines could
        // be missing from the file on disk.
        std::fflush(unit_->log_fp);
        return out_text("ID9F12.pkl");
    }
    // Walks the ring once from the current event. The loop tests its condition last because start
    // and end are the same node. Streams are ignored, and callers use the result unchecked, so
    // they ask only for numbers they have already sent.
    EVTLST_T* event_no(uint16_t n) {
        EVTLST_T* e = unit_->evt;
        if (e == nullptr) return nullptr;
        do {
            if (e->evt_no == n) return e;
            e = e->nxt;
        } while (e != unit_->evt);
        return nullptr;
    }

    UNIT_T* unit_ = nullptr;
};

// Packet sequence numbers are checked against the latest packet of the same
// event only.
struct SeqCase {
    const char* name;
    std::vector<std::pair<int, int>> packets;  // event, sequence number
    // The pair is the other way round from packets, in the order of the log message: {13, 5} is
    // block 13 of event 5.
    std::vector<std::pair<int, int>> breaks;   // logged: sequence number, event
};

class SequenceTest : public EventTrackerTest, public testing::WithParamInterface<SeqCase> {};

TEST_P(SequenceTest, BreaksAreLoggedAndMarkTheEventBad) {
    const SeqCase& c = GetParam();
    for (const auto& [event, seq] : c.packets) packet("DT", event, seq);
    const std::string log = unit_log();
    // Counting the messages catches breaks logged without reason, which searching for the expected
    // texts alone would let through.
    EXPECT_EQ(trk::count_of(log, "out of sequence"), c.breaks.size()) << log;
    for (const auto& [seq, event] : c.breaks) {
        const std::string msg = "\nBlock sequence # " + std::to_string(seq) +
                                " is out of sequence in Event #" + std::to_string(event) + "\n\n";
        EXPECT_NE(log.find(msg), std::string::npos) << msg;
        EXPECT_EQ(event_no(static_cast<uint16_t>(event))->bad, 1);
    }
    // With no break expected, every event sent has to be unmarked. When breaks are expected, only
    // the events they name are checked.
    if (c.breaks.empty()) {
        for (const auto& [event, seq] : c.packets) EXPECT_EQ(event_no(static_cast<uint16_t>(event))->bad, 0);
    }
}

// Numbering may restart at 1 after 9999, and any number may follow 0. In the last case event 5
// goes from 10 to 12; the 11 in between belongs to event 6 and does not fill the gap. The lambda
// turns each name into part of the test name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceTest,
    testing::Values(SeqCase{"FirstPacketAnyNumber", {{5, 1234}}, {}},
                    SeqCase{"Gap", {{5, 10}, {5, 11}, {5, 13}}, {{13, 5}}},
                    SeqCase{"Repeat", {{5, 3}, {5, 3}}, {{3, 5}}},
                    SeqCase{"After9999", {{5, 9999}, {5, 1}}, {}}, SeqCase{"AfterZero", {{5, 0}, {5, 7}}, {}},
                    SeqCase{"InterleavedEventsEachInOrder", {{5, 10}, {6, 20}, {5, 11}, {6, 21}}, {}},
                    SeqCase{"OtherEventsDoNotCount", {{5, 10}, {6, 11}, {5, 12}}, {{12, 5}}}),
    [](const testing::TestParamInfo<SeqCase>& i) { return i.param.name; });

TEST_F(EventTrackerTest, SequenceBreakWithoutLoggingOnlyMarksTheEvent) {
    // SetUp registered the unit while logging was on. The registry is emptied first, so that the
    // unit is created anew with Log_on at 0; the old unit_ must not be used after the reset.
    Unit_registry_reset();
    Log_on = 0;
    unit_ = Unit_find(pb::make_packet("SC", header("SC", 1, 1)).data());
    packet("DT", 5, 10);
    EXPECT_EQ(packet("DT", 5, 12)->bad, 1);
    EXPECT_EQ(unit_->log_fp, nullptr);
    // Read straight from the folder, as this unit has no open log stream for unit_log() to flush.
    EXPECT_EQ(trk::count_of(out_text("ID9F12.pkl"), "out of sequence"), 0u);
}

TEST_F(EventTrackerTest, EventOpenedByADataPacketHasNoHeaderDetails) {
    pb::Header h = header("DT", 42, 7);
    h.stream = 3;
    EVTLST_T* e = Evt_find(unit_, pb::make_dt_int16(h, std::vector<int32_t>{1, 2, 3}).data());
    EXPECT_EQ(unit_->evt, e);
    EXPECT_EQ(e->unit, unit_);
    EXPECT_EQ(e->unit_id, 0x9F12);
    EXPECT_EQ(e->evt_no, 42);
    EXPECT_EQ(e->strm, 3);
    EXPECT_EQ(e->seq, 7);
    EXPECT_EQ(e->chn, nullptr);
    EXPECT_EQ(e->smp_rate, 0.0f);
    EXPECT_EQ(e->eh_seen, 0);
    // Unset text fields hold blanks up to their width, four for the trigger type and five for the
    // station, while unset times are empty strings.
    EXPECT_STREQ(e->trg_type, "    ");
    EXPECT_STREQ(e->station, "     ");
    EXPECT_STREQ(e->time_first, "");
    EXPECT_STREQ(e->time_trg, "");
    for (const CHNINFO_T& bank : e->chn_info) {
        // Compared as raw memory: every byte of both banks must be a blank, so a new member that
        // starts out as anything else fails here.
        const auto* p = reinterpret_cast<const char*>(&bank);
        EXPECT_EQ(std::string(p, sizeof bank), std::string(sizeof bank, ' '));
    }
}

TEST_F(EventTrackerTest, EventsAreFoundByNumberAndNewOnesFollowTheCurrentOne) {
    EVTLST_T* e5 = packet("DT", 5, 1);
    EVTLST_T* e6 = packet("DT", 6, 1);
    EVTLST_T* e7 = packet("DT", 7, 1);
    EXPECT_EQ(packet("DT", 5, 2), e5);
    EXPECT_EQ(unit_->evt, e5);
    // Finding event 5 made it current again, so event 8 goes in right after it and not after 7,
    // the newest.
    EVTLST_T* e8 = packet("DT", 8, 1);
    // From event 5: 5, 8, 6, 7.
    EXPECT_EQ(e5->nxt, e8);
    EXPECT_EQ(e8->nxt, e6);
    EXPECT_EQ(e6->nxt, e7);
    EXPECT_EQ(e7->nxt, e5);
    EXPECT_EQ(e5->prv, e7);
    EXPECT_EQ(e8->prv, e5);
    EXPECT_EQ(packet("DT", 6, 2), e6);
    // Each event's second packet carries number 2 after its own 1, so switching between events
    // must not look like a break.
    EXPECT_EQ(trk::count_of(unit_log(), "out of sequence"), 0u);
}

// Event number and data stream (byte 18, in EH, ET and DT alike) together
// name an event: the same number in another stream is another event; the
// current event's files stay open, as for any other event.
TEST_F(EventTrackerTest, EventsAreFoundByNumberAndStream) {
    const auto in_stream = [this](const char* type, int event, int stream, int seq) {
        pb::Header h = header(type, event, seq);
        h.stream = stream;
        return Evt_find(unit_, pb::make_packet(type, h).data());
    };
    EVTLST_T* a = in_stream("EH", 5, 0, 1);
    // A hand-made channel, linked to itself as a ring of one, gives the event an open file to
    // watch without sending any data.
    auto* c = new CHNLST_T{};
    c->evt = a;
    c->unit = unit_;
    c->prv = c->nxt = c;
    c->sac.name = (out_ / "a.sac").string();
    a->chn = c;
    ASSERT_EQ(Chn_file_open(c->sac, "wb"), 1);

    // Sequence number 1 comes a second time here. If the two streams shared an event, it would be
    // logged as a repeat.
    EVTLST_T* b = in_stream("EH", 5, 1, 1);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->strm, 1);
    EXPECT_EQ(a->nxt, b);
    EXPECT_NE(c->sac.fp, nullptr) << "another stream's event leaves the files open";
    // Stream 1 is current at this point, so finding the first event again depends on comparing the
    // stream as well as the number.
    EXPECT_EQ(in_stream("DT", 5, 0, 2), a);
    EXPECT_EQ(in_stream("DT", 5, 1, 2), b);
    EXPECT_EQ(in_stream("ET", 5, 1, 3), b);
    EXPECT_EQ(in_stream("ET", 5, 0, 3), a);
    EXPECT_EQ(a->bad + b->bad, 0) << "each stream's sequence is its own";
    EXPECT_EQ(trk::count_of(unit_log(), "out of sequence"), 0u);
}

TEST_F(EventTrackerTest, AnotherEventOfTheUnitLeavesTheCurrentEventsFilesOpen) {
    EVTLST_T* e5 = packet("DT", 5, 1);
    auto* c = new CHNLST_T{};
    c->evt = e5;
    c->unit = unit_;
    c->prv = c->nxt = c;
    c->sac.name = (out_ / "e5.sac").string();
    e5->chn = c;
    ASSERT_EQ(Chn_file_open(c->sac, "wb"), 1);

    packet("DT", 5, 2);  // same event: stays open
    EXPECT_NE(c->sac.fp, nullptr);
    FILE* const fp = c->sac.fp;
    packet("DT", 6, 1);
    EXPECT_EQ(c->sac.fp, fp);
    // Chn_file_open counted one file; a count still at 1 shows that the switch to event 6 neither
    // closed it nor opened another.
    EXPECT_EQ(N_opn_fls, 1);
    EXPECT_EQ(packet("DT", 5, 3), e5);
    EXPECT_EQ(c->sac.fp, fp);
    EXPECT_EQ(e5->chn, c);
}

// An EH packet with the given rate/trigger bytes (88-95) and link bytes.
pb::Packet eh_packet(const std::string& rate_trg, const std::string& link, uint8_t flags = 0) {
    // The sequence number stays at its default, so a second header for event 5 repeats it. Tests
    // using this helper therefore do not look at bad or at the log.
    pb::Header h;
    h.type = "EH";
    h.unit = 0x9F12;
    h.event = 5;
    h.flags = flags;
    return pb::make_packet("EH", h)
        .text(eh::RATE, rate_trg, 8)
        .text(eh::TRIGGER_TIME, "2005061130405678")
        .text(eh::FIRST_TIME, "2005061130400000")
        .text(eh::LINK_MARK, link, eh::LINK_MARK_LEN);
}

TEST_F(EventTrackerTest, HeaderLayoutDecidesRateWidthAndTriggerType) {
    // With blank link bytes the eight characters are split in two: "1000" is the rate and ".25 "
    // the trigger type.
    EVTLST_T* e = Evt_find(unit_, eh_packet("1000.25 ", "").data());
    EXPECT_EQ(e->smp_rate, 1000.0f);
    EXPECT_STREQ(e->trg_type, ".25 ");
    EXPECT_STREQ(e->time_trg, "2005061130405678");
    EXPECT_STREQ(e->time_first, "2005061130400000");

    // The same eight bytes with link bytes present are all rate, 1000.25, and the trigger type
    // becomes "MIM ". The event is updated in place, so e still points to it.
    Evt_find(unit_, eh_packet("1000.25 ", "011234").data());
    EXPECT_EQ(e->smp_rate, 1000.25f);
    EXPECT_STREQ(e->trg_type, "MIM ");
}

TEST_F(EventTrackerTest, SecondBankHeaderFillsChannels17To32) {
    pb::Packet first = eh_packet("100 CON ", "");
    first.text(eh::CH_BIT_WEIGHT, "104.2 mV").text(eh::CH_GAIN, "1").text(eh::CH_SEED, "HHZ ");
    EVTLST_T* e = Evt_find(unit_, first.data());
    // FLAG_BANK1 sends the channel fields to chn_info[1]; the first header, without the flag,
    // filled chn_info[0], which must survive this one.
    pb::Packet second = eh_packet("50  EXT ", "", FLAG_BANK1);
    second.text(eh::CH_BIT_WEIGHT, "2.000 uV").text(eh::CH_GAIN, "7").text(eh::CH_SEED, "BHN ");
    second.text(eh::STATION, "STB2").text(eh::STATION_EXT, "X");
    Evt_find(unit_, second.data());

    // The channel fields have a fixed width and no terminator, so each string is built with an
    // explicit length.
    EXPECT_EQ(std::string(e->chn_info[0].bit_wght, 8), "104.2 mV");
    EXPECT_EQ(e->chn_info[0].gain[0], '1');
    EXPECT_EQ(std::string(e->chn_info[0].seed_id, 4), "HHZ ");
    EXPECT_EQ(std::string(e->chn_info[1].bit_wght, 8), "2.000 uV");
    EXPECT_EQ(e->chn_info[1].gain[0], '7');
    EXPECT_EQ(std::string(e->chn_info[1].seed_id, 4), "BHN ");
    // Event-wide fields are those of the later header.
    EXPECT_EQ(e->smp_rate, 50.0f);
    EXPECT_STREQ(e->trg_type, "EXT ");
    EXPECT_STREQ(e->station, "STB2X");
    EXPECT_STREQ(unit_->station, "STB2X");
}

struct StationCase {
    // Five characters written from the extension byte onwards. The first is the extension and ends
    // up last in the name: "5ABCD" gives "ABCD5".
    const char* bytes59to63;
    const char* station;
};

class StationTest : public EventTrackerTest, public testing::WithParamInterface<StationCase> {};

TEST_P(StationTest, StationNameFromBytes60To63AndTheExtension) {
    EVTLST_T* e =
        Evt_find(unit_, eh_packet("100 CON ", "").text(eh::STATION_EXT, GetParam().bytes59to63).data());
    EXPECT_STREQ(unit_->station, GetParam().station);
    EXPECT_STREQ(e->station, GetParam().station);
}

// "09F12" is the name the unit had before the header, its number 9F12 filled up to five
// characters. A blank at byte 60 keeps it, even when the other bytes are set.
INSTANTIATE_TEST_SUITE_P(Cases, StationTest,
                         testing::Values(StationCase{" KW1 ", "KW1  "}, StationCase{"5ABCD", "ABCD5"},
                                         StationCase{"X BCD", "09F12"},  // blank byte 60: unchanged
                                         StationCase{"     ", "09F12"}));

struct PositionCase {
    const char* text;  // 26 characters at byte 918
    double lat, lon, alt;
};

class PositionTest : public EventTrackerTest, public testing::WithParamInterface<PositionCase> {};

TEST_P(PositionTest, PositionFieldReplacesTheUnitsPosition) {
    // Starting values that differ from those in the replacing cases, so a kept position can be
    // told from a replaced one.
    unit_->eh_pos = {1.0, 2.0, 3.0};
    Evt_find(unit_, eh_packet("100 CON ", "").text(eh::POSITION, GetParam().text, 26).data());
    // If a coordinate is not set, -999 makes the comparison fail without reading an empty
    // optional.
    EXPECT_DOUBLE_EQ(unit_->eh_pos.lat.value_or(-999), GetParam().lat);
    EXPECT_DOUBLE_EQ(unit_->eh_pos.lon.value_or(-999), GetParam().lon);
    EXPECT_DOUBLE_EQ(unit_->eh_pos.alt.value_or(-999), GetParam().alt);
    EXPECT_FALSE(unit_->ini_pos.lat);  // the station file's value is kept apart
}

// Latitude and longitude are degrees followed by minutes: 1230.000 is 12 degrees 30 minutes, or
// 12.5, and 03415.000 is 34.25. S and W, in either case, make the value negative. A blank first
// character leaves all three values alone, even if the rest is filled in.
INSTANTIATE_TEST_SUITE_P(
    Cases, PositionTest,
    testing::Values(PositionCase{"N 1230.000E03415.000+00450", 12.5, 34.25, 450.0},
                    PositionCase{"S 1230.000W03415.000-00012", -12.5, -34.25, -12.0},
                    PositionCase{"s 0006.000w00030.000000000", -0.1, -0.5, 0.0},
                    PositionCase{" N1230.000E03415.000+00450", 1.0, 2.0, 3.0},     // blank: kept
                    PositionCase{"\0N1230.000E03415.000+00450", 1.0, 2.0, 3.0}));  // zero: kept

TEST_F(EventTrackerTest, RemovingAnEventWithoutChannelsOnlyUnlinksIt) {
    EVTLST_T* e5 = packet("DT", 5, 1);
    EVTLST_T* e6 = packet("DT", 6, 1);
    Evt_remove(e6);
    // The removed event was the current one, so the unit has to move on to the remaining event,
    // which is then linked to itself.
    EXPECT_EQ(unit_->evt, e5);
    EXPECT_EQ(e5->nxt, e5);
    EXPECT_EQ(e5->prv, e5);
    Evt_remove(e5);
    EXPECT_EQ(unit_->evt, nullptr);
    EXPECT_EQ(trk::listing(out_), std::vector<std::string>{"ID9F12.pkl"});
}

TEST_F(EventTrackerTest, RemovingAnEventFinishesTheSacFilesOfItsChannels) {
    pb::Header h = header("DT", 5, 1);
    h.time = {61, 13, 4, 5, 0};
    std::vector<CHNLST_T*> channels;
    for (int ch = 0; ch < 3; ++ch) {
        h.channel = ch;
        // The three packets belong to one event, so their numbers must run on across the channels.
        h.seq = ch + 1;
        const pb::Packet dt = pb::make_dt_int16(h, std::vector<int32_t>{ch, 10 * ch, -ch});
        EVTLST_T* e = Evt_find(unit_, dt.data());
        CHNLST_T* c = Chn_find(e, dt.data());
        const int32_t samples[] = {ch, 10 * ch, -ch};
        // Only 1 + ch of the three samples are handed over, giving files of 1, 2 and 3 samples
        // that can be told apart when read back.
        Chn_samples(c, samples, static_cast<uint16_t>(1 + ch), 0);
        channels.push_back(c);
    }
    // The names are copied now because the channels must not be read once their event has been
    // removed.
    std::vector<std::string> names;
    for (CHNLST_T* c : channels) names.push_back(c->sac.name);
    // One file closed in between: it is finished all the same.
    Chn_file_close(channels[1]->sac);
    ASSERT_EQ(N_opn_fls, 2);

    Evt_remove(unit_->evt);
    EXPECT_EQ(unit_->evt, nullptr);
    EXPECT_EQ(N_opn_fls, 0);
    for (int ch = 0; ch < 3; ++ch) {
        const sacread::SacFile sac = sacread::read(names[static_cast<size_t>(ch)]);
        EXPECT_TRUE(sac.finished()) << names[static_cast<size_t>(ch)];
        EXPECT_EQ(sac.npts(), 1 + ch);
    }
}

TEST_F(EventTrackerTest, ClosingFilesOfNoEventOrOfAnEventWithoutChannelsDoesNothing) {
    Evt_close_files(nullptr);
    Evt_close_files(packet("DT", 5, 1));
    EXPECT_EQ(unit_->evt->chn, nullptr);
}

TEST_F(EventTrackerTest, NoMemoryForAnEventEndsTheRunWithStatus255) {
    // The statement runs in a child process, so neither the failing allocation nor the redirected
    // output reaches later tests. gtest matches the text against standard error, hence the dup2.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);  // the message goes to standard output
            trk::Fail_nothrow_new = true;
            packet("DT", 5, 1);
        },
        testing::ExitedWithCode(255), "\n\nOut of Heap allocating Event pointer");
}

}  // namespace
