#pragma once

// The current lot and the two flags from which the lot buttons take their state. first()
// sets bof(), last() sets eof(); next() with eof() set, or prior() with bof() set, does
// nothing; next() on the last lot stays there and sets eof() (prior() on the first: bof()).
// So a next() that lands on the last lot leaves eof() clear; only a further next() sets it.
// No lots: both flags and no position.
class LotPosition
{
public:
    int position() const { return m_position; }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }

    // Each returns whether the cursor moved to another row.
    bool first(int count);
    bool last(int count);
    bool next(int count);
    bool prior(int count);
    bool moveTo(int position, int count);

private:
    bool place(int position);
    // A valid position for `count` lots; none, with both flags, when there are none.
    void clamp(int count);

    int m_position = -1;
    bool m_eof = true;
    bool m_bof = true;
};
