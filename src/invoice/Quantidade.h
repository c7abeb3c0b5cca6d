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
    // The quantity times a conversion factor, rounded half away from zero to four decimals.
    Quantidade vezes(double fator) const;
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
