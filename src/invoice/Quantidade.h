#pragma once
// A quantity with four decimals held exactly (in ten-thousandths), as the database keeps
// ordered and counted quantities and as an invoice writes them: sums and differences
// compare to the last digit, never through binary fractions.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace nfe {

class Quantidade
{
public:
    constexpr Quantidade() = default;
    static constexpr Quantidade deDecimos4(qint64 v)
    {
        Quantidade q;
        q.v_ = v;
        return q;
    }
    // "12", "12.5", "0.0001", "-3.25" (a point, as in the XML and in the database's text);
    // nothing when the text is not such a number or has more than four decimals.
    static std::optional<Quantidade> deTexto(const QString& texto);

    qint64 decimos4() const { return v_; }
    bool zero() const { return v_ == 0; }
    // The quantity times, or divided by, a conversion factor given in hundred-millionths
    // (the database's numeric(18,8)), rounded half away from zero to four decimals, in
    // integers: no binary fraction moves a last digit.
    Quantidade vezes(qint64 fator1e8) const;
    Quantidade divididaPor(qint64 fator1e8) const;
    // The reverse of a factor stated one way only, in hundred-millionths, when the factor
    // is the reverse of a short decimal rounded to eight places: the decimal with the
    // fewest places (at most four) whose reverse rounds to the factor (12 for 0.08333333,
    // 7.5 for 0.13333333). Nothing when there is none (0.3): its reverse is then only
    // known by dividing by it. Multiplying by 12 gives 400 boxes as 4800 units, where
    // dividing by 0.08333333 gives 4800.0002.
    static std::optional<qint64> fatorInverso(qint64 fator1e8);
    // A factor's text ("12", "0.0725825") in hundred-millionths; nothing when it is not one.
    static std::optional<qint64> fatorDeTexto(const QString& texto);
    // "12,5000" for people: a decimal comma and four decimals.
    QString formatada() const;

    friend constexpr Quantidade operator+(Quantidade a, Quantidade b) { return deDecimos4(a.v_ + b.v_); }
    friend constexpr Quantidade operator-(Quantidade a, Quantidade b) { return deDecimos4(a.v_ - b.v_); }
    Quantidade& operator+=(Quantidade o)
    {
        v_ += o.v_;
        return *this;
    }
    friend constexpr bool operator==(Quantidade a, Quantidade b) { return a.v_ == b.v_; }

private:
    qint64 v_ = 0;
};

} // namespace nfe
