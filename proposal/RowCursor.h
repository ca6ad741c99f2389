#pragma once

// Position over a list of rows with the end flags of a dataset cursor. first() sets bof(),
// last() sets eof(); next() with eof() set, or prior() with bof() set, does nothing; next()
// on the last row stays there and sets eof() (prior() on the first row: bof()). Thus
// "first(); while (!eof()) { ...; next(); }" visits every row, and the lot buttons read
// their state from the two flags. An empty list has both flags and no position.
class RowCursor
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
    // After rows were added or removed under the cursor: keep a valid position, or none.
    void clamp(int count);
    void setPosition(int position) { m_position = position; }

private:
    bool place(int position);

    int m_position = -1;
    bool m_eof = true;
    bool m_bof = true;
};
