-- The example report's database: sqlite3 orders.db < orders.sql
CREATE TABLE Orders (Id INTEGER PRIMARY KEY, Customer TEXT, Product TEXT, Qty INTEGER,
                     Amount REAL);
INSERT INTO Orders (Customer, Product, Qty, Amount) VALUES
    ('Ann Baker', 'Paper A4', 10, 42.50),
    ('Ann Baker', 'Toner', 1, 89.90),
    ('Ann Baker', 'Stapler', 2, 15.00),
    ('Bob Carter', 'Envelopes', 500, 31.25),
    ('Bob Carter', 'Paper A3', 5, 37.75),
    ('Cid Dawson', 'Folders', 20, 18.40),
    ('Cid Dawson', 'Pens', 50, 22.00),
    ('Cid Dawson', 'Toner', 2, 179.80),
    ('Cid Dawson', 'Labels', 4, 12.60);
